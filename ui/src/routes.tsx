// The route table: every path is matched whole, and there is no fallback route (an unknown path
// shows only the window's background).
import { Route, Routes } from 'react-router-dom';
import ChangePasswordPage from '@/account/ChangePasswordPage';
import SessionsPage from '@/account/SessionsPage';
import HomeScreen from '@/home/HomeScreen';
import LoginPage from '@/login/LoginPage';
import WebLoginPage from '@/login/WebLoginPage';
import WebManifestPage from '@/manifest/WebManifestPage';
import { RouteGuard } from '@/shell/RouteGuard';
import DonatePage from '@/donate/DonatePage';
import OrderPage from '@/orders/OrderPage';
import OrdersPage from '@/orders/OrdersPage';
import PendingPrizesPage from '@/pending/PendingPrizesPage';
import RoulettePage from '@/roulette/RoulettePage';
import SpinStorePage from '@/spin-store/SpinStorePage';

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route path="/web-login" element={<WebLoginPage />} />
      <Route path="/web-manifest" element={<WebManifestPage />} />
      <Route element={<RouteGuard />}>
        <Route path="/" element={<HomeScreen />} />
        <Route path="/roulette" element={<RoulettePage />} />
        <Route path="/spin-store" element={<SpinStorePage />} />
        <Route path="/change-password" element={<ChangePasswordPage />} />
        <Route path="/donate" element={<DonatePage />} />
        <Route path="/donation-order/:orderId" element={<OrderPage />} />
        <Route path="/donation-orders" element={<OrdersPage />} />
        <Route path="/pending-prizes" element={<PendingPrizesPage />} />
        <Route path="/account/sessions" element={<SessionsPage />} />
      </Route>
    </Routes>
  );
}
