-- The manifest's detached signature (the .minisig file's text), served with it; '' for an unsigned one.
ALTER TABLE manifests ADD COLUMN signature TEXT NOT NULL DEFAULT '';
