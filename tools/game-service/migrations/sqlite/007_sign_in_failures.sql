-- Failed sign-ins counted in the database, so that every instance sees the same counts. kind is 'account'
-- (key: the name in lower case) or 'address' (key: the client's address). The last failure's time is
-- wall-clock milliseconds since 1970: each instance's monotonic clock counts from its own start.
CREATE TABLE sign_in_failures (
  kind            TEXT NOT NULL,
  key             TEXT NOT NULL,
  failures        INTEGER NOT NULL,
  last_failure_ms INTEGER NOT NULL,
  PRIMARY KEY (kind, key)
);
-- Counts are forgotten by age.
CREATE INDEX sign_in_failures_by_time ON sign_in_failures(last_failure_ms);
