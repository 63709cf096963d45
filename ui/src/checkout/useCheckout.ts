// State and actions shared by the cash and spin checkouts: the lists, the chosen gateway, the buyer
// and the purchase that loads the order page.
import { useCallback, useEffect, useState } from 'react';
import { notify } from '@/notify/notify';
import { pageLoad } from '@/shell/pageLoad';
import { loadCatalog, type Catalog } from './catalog';
import { failureText } from './errors';
import {
  buyerProblem,
  canFinish,
  createOrder,
  lastBuyer,
  missingForFinish,
  orderPath,
  purchaseBody,
  rememberBuyer,
  type Buyer,
  type PurchaseAmounts,
} from './purchase';

const NO_BUYER: Buyer = { firstName: '', lastName: '', cpf: '' };

export function useCheckout<P>(packagesPath: string) {
  const [catalog, setCatalog] = useState<Catalog<P>>({ packages: [], gateways: [] });
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [paymentMethod, setPaymentMethod] = useState<string | null>(null);
  // The last order's buyer is offered again.
  const [buyer, setBuyer] = useState<Buyer>(() => lastBuyer() ?? NO_BUYER);
  const [submitting, setSubmitting] = useState(false);

  useEffect(() => {
    let alive = true;
    loadCatalog<P>(packagesPath)
      .then((loaded) => alive && setCatalog(loaded))
      .catch((error: unknown) => alive && setLoadError(failureText(error, 'Erro ao carregar dados')))
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [packagesPath]);

  /**
   * Sends the order for `amounts` (without the buyer, which this hook holds). `onCreated` clears the
   * page's own selection before the document is loaded anew at the order page.
   */
  const finish = useCallback(
    async (amounts: Omit<PurchaseAmounts, 'paymentMethod'> | null, onCreated: () => void) => {
      if (amounts === null || paymentMethod === null) return;
      const problem = buyerProblem(buyer);
      if (problem !== null) {
        notify.error(problem);
        return;
      }
      setSubmitting(true);
      try {
        const orderId = await createOrder(purchaseBody({ ...amounts, paymentMethod }, buyer));
        rememberBuyer(buyer);
        onCreated();
        setPaymentMethod(null);
        setBuyer(NO_BUYER);
        pageLoad.load(orderPath(orderId));
        notify.success('Pedido criado com sucesso!');
      } catch (error) {
        notify.error(failureText(error, 'Erro ao processar pagamento'));
      } finally {
        setSubmitting(false);
      }
    },
    [buyer, paymentMethod],
  );

  return {
    packages: catalog.packages,
    gateways: catalog.gateways,
    loading,
    loadError,
    paymentMethod,
    setPaymentMethod,
    buyer,
    setBuyer,
    submitting,
    canFinish: canFinish(paymentMethod, submitting, buyer),
    missing: missingForFinish(paymentMethod, buyer),
    finish,
  };
}
