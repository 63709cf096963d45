// Stand-in for the Donatar page until it lands.
import { PageFrame } from '@/shell/PageFrame';

export default function DonatePage() {
  return (
    <PageFrame back={{ label: 'Voltar', to: '/' }}>
      <h1 className="text-2xl font-bold text-white">Donatar</h1>
    </PageFrame>
  );
}
