// Loads one order and keeps watching it while it can still change. Requests start at least
// POLL_MS apart; the timer does not wait for an answer, and each answer replaces the order whole.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { notify } from '@/notify/notify';
import { failureText } from '@/checkout/errors';
import { fetchOrder, type Order } from './orderApi';
import { isFinalStatus, statusChangeToast } from './orderStatus';

export const POLL_MS = 1000;

export function useOrderWatch(orderId: string | undefined) {
  const navigate = useNavigate();
  const [order, setOrder] = useState<Order | null>(null);
  const [loading, setLoading] = useState(true);
  const statusRef = useRef<string | undefined>(undefined);
  const lastStartRef = useRef(0);
  const aliveRef = useRef(true);
  const inFlightRef = useRef<Promise<string | undefined> | null>(null);

  const fetchAndShow = useCallback(async (id: string): Promise<string | undefined> => {
    try {
      const next = await fetchOrder(id);
      if (!aliveRef.current) return next.status;
      const toast = statusChangeToast(statusRef.current, next.status);
      statusRef.current = next.status;
      setOrder(next);
      if (toast) notify[toast.kind](toast.text);
      return next.status;
    } catch (error) {
      if (aliveRef.current) {
        notify.error(failureText(error, 'Erro ao carregar pedido'));
        navigate('/donate');
      }
      return undefined;
    } finally {
      if (aliveRef.current) setLoading(false);
    }
  }, [navigate]);

  // A request asked for too soon is not made; its caller shares the answer of the one under way.
  const requestOrder = useCallback(
    (id: string): Promise<string | undefined> => {
      const now = Date.now();
      if (lastStartRef.current !== 0 && now - lastStartRef.current < POLL_MS) {
        return inFlightRef.current ?? Promise.resolve(statusRef.current);
      }
      lastStartRef.current = now;
      const request = fetchAndShow(id);
      inFlightRef.current = request;
      return request;
    },
    [fetchAndShow],
  );

  useEffect(() => {
    aliveRef.current = true;
    if (orderId === undefined || orderId === '') {
      navigate('/donate');
      return;
    }
    let cancelled = false;
    let timer: ReturnType<typeof setInterval> | undefined;
    const stop = () => {
      if (timer !== undefined) clearInterval(timer);
      timer = undefined;
    };
    void requestOrder(orderId).then((status) => {
      if (cancelled || status === undefined || isFinalStatus(status)) return;
      timer = setInterval(() => {
        if (isFinalStatus(statusRef.current)) {
          stop();
          return;
        }
        void requestOrder(orderId).then((next) => {
          if (next === undefined || isFinalStatus(next)) stop();
        });
      }, POLL_MS);
    });
    return () => {
      cancelled = true;
      aliveRef.current = false;
      stop();
    };
  }, [orderId, navigate, requestOrder]);

  return { order, loading };
}
