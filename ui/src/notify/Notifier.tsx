import { ToastContainer } from 'react-toastify/unstyled';

/** Placed once above all routes. Toasts are never de-duplicated: no toast ids are given. */
export function Notifier() {
  return (
    <ToastContainer
      position="top-right"
      autoClose={2000}
      hideProgressBar={false}
      newestOnTop={false}
      closeOnClick
      rtl={false}
      pauseOnFocusLoss
      draggable
      draggableDirection="x"
      pauseOnHover
      theme="dark"
    />
  );
}
