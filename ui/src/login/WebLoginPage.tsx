import { SignInScreen } from './SignInScreen';

/** The publishing tool's sign-in. */
export default function WebLoginPage() {
  return (
    <SignInScreen
      subtitle="Entre para gerar manifesto"
      sendPanelHost={false}
      showForgotLink={false}
      successPath="/web-manifest"
    />
  );
}
