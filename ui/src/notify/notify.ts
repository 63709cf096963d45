// The one notifier of the UI. Screens call these instead of the toast library directly, so the
// container's settings (Notifier.tsx) stay the only place that decides how a toast behaves.
import { toast } from 'react-toastify/unstyled';

export const notify = {
  success(text: string) {
    toast.success(text);
  },
  error(text: string) {
    toast.error(text);
  },
  info(text: string) {
    toast.info(text);
  },
};
