import { QRCodeSVG } from 'qrcode.react';

/**
 * The Pix code as a 180 px vector QR symbol. The encoder takes the smallest version that holds the
 * text at level L and then raises the level as far as that version allows (`boostLevel`); the white
 * tile around it is the quiet zone, so the symbol has no margin of its own.
 */
export function OrderQrCode({ value }: { value: string }) {
  return (
    <QRCodeSVG
      value={value}
      size={180}
      level="L"
      boostLevel
      marginSize={0}
      bgColor="#ffffff"
      fgColor="#000000"
      title="QR Code do pagamento"
    />
  );
}
