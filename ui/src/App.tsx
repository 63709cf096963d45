import { Notifier } from '@/notify/Notifier';
import { AppRoutes } from '@/routes';

export default function App() {
  return (
    <>
      <Notifier />
      <AppRoutes />
    </>
  );
}
