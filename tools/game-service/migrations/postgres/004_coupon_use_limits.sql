-- How often a coupon may be used: in all (max_uses) and by one player (max_uses_per_player); NULL is no
-- limit. A use is an order that names the coupon and was not cancelled or failed, so a pending order
-- holds its use until it is paid or given up.
ALTER TABLE coupons ADD COLUMN max_uses BIGINT CHECK (max_uses IS NULL OR max_uses >= 0);
ALTER TABLE coupons ADD COLUMN max_uses_per_player BIGINT CHECK (max_uses_per_player IS NULL OR max_uses_per_player >= 0);
