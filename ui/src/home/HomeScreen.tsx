// Stand-in for the home screen (update, verify, play) until it lands: the page frame, the user menu
// and its sign-out, so the shell can be used end to end.
import { PageFrame } from '@/shell/PageFrame';
import { UserMenu } from '@/shell/UserMenu';
import { useSession } from '@/session/SessionContext';
import { signOut } from '@/session/signOut';

export default function HomeScreen() {
  const user = useSession()?.user ?? {};
  return (
    <PageFrame
      updateInProgress={false}
      header={
        <div className="flex items-center justify-end gap-4 pr-4">
          <UserMenu user={user} onSignOut={signOut} />
        </div>
      }
    >
      <h1 className="mt-6 text-2xl font-bold text-white">Jogar</h1>
    </PageFrame>
  );
}
