import { SignInScreen } from './SignInScreen';

export default function LoginPage() {
  return (
    <SignInScreen subtitle="Entre com sua conta para jogar" sendPanelHost showForgotLink successPath="/" />
  );
}
