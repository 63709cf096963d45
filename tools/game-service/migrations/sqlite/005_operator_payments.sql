-- What a real operator needs beside the demo: players switched off, orders marked paid by the operator or
-- by the payment processor's notification, and payment pages of real gateways.

-- A disabled player cannot sign in; their sessions were ended when they were disabled.
ALTER TABLE users ADD COLUMN disabled_at TEXT;

-- Only orders created in demo mode complete by themselves. `paid_by` says who marked an order paid
-- ('demo', 'operator' or 'notification') and `payment_reference` what they gave as proof (the processor's
-- notification id, the operator's note of the Pix transfer).
ALTER TABLE donation_orders ADD COLUMN demo INTEGER NOT NULL DEFAULT 0;
ALTER TABLE donation_orders ADD COLUMN paid_by TEXT;
ALTER TABLE donation_orders ADD COLUMN payment_reference TEXT;
CREATE INDEX donation_orders_by_status ON donation_orders(status, id);

-- Every payment notification taken into account, by the processor's own id: the same one again changes
-- nothing.
CREATE TABLE payment_notifications (
  notification_id TEXT PRIMARY KEY,
  order_id        INTEGER NOT NULL REFERENCES donation_orders(id) ON DELETE CASCADE,
  status          TEXT NOT NULL,
  amount          INTEGER NOT NULL,
  received_at     TEXT NOT NULL
);

-- A redirect gateway's payment page, with "{order}" and "{amount}" (centavos) filled in for each order.
-- Empty: the demo page in demo mode, and the gateway is not offered otherwise.
ALTER TABLE payment_gateways ADD COLUMN payment_url TEXT NOT NULL DEFAULT '';
