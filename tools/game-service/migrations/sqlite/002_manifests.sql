-- Every manifest ever made current; the newest row is the one served.
CREATE TABLE manifests (
  id           INTEGER PRIMARY KEY,
  version      TEXT NOT NULL,
  body         TEXT NOT NULL,
  source_url   TEXT NOT NULL,
  published_by INTEGER REFERENCES users(id),
  published_at TEXT NOT NULL
);
