-- Accounts of the game service and their sign-in sessions.
CREATE TABLE users (
  id            INTEGER PRIMARY KEY,
  name          TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email         TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  is_operator   INTEGER NOT NULL DEFAULT 0,
  -- Raised whenever every other session must end (password change, "end other sessions").
  token_version INTEGER NOT NULL DEFAULT 1,
  created_at    TEXT NOT NULL
);

-- Only a SHA-256 of each bearer token is kept, so a copy of the database signs nobody in.
CREATE TABLE sessions (
  id            INTEGER PRIMARY KEY,
  user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash    TEXT NOT NULL UNIQUE,
  token_version INTEGER NOT NULL,
  device_name   TEXT NOT NULL,
  location      TEXT NOT NULL,
  created_at    TEXT NOT NULL,
  last_active   TEXT NOT NULL,
  expires_at    TEXT NOT NULL,
  ended_at      TEXT,
  -- 'owner' (from another device of the account) or 'operator'.
  ended_by      TEXT
);
CREATE INDEX sessions_by_user ON sessions(user_id);
