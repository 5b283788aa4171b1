-- Idempotency keys are looked up in the database, so every server process on it agrees. A key
-- is unique per scope (endpoint and caller); the fingerprint is a digest of the request's
-- fields, so a key sent again with other fields is refused instead of answered.
CREATE TABLE idempotency_keys (
    id          INTEGER PRIMARY KEY,
    scope       TEXT NOT NULL,
    key         TEXT NOT NULL,
    fingerprint TEXT NOT NULL,            -- empty for keys kept from before fingerprints
    reply       TEXT NOT NULL,
    created_at  INTEGER NOT NULL,
    UNIQUE (scope, key)
);
CREATE INDEX idempotency_keys_time ON idempotency_keys(created_at);
INSERT OR IGNORE INTO idempotency_keys(scope, key, fingerprint, reply, created_at)
    SELECT scope, key, '', reply, created_at FROM idempotency_log ORDER BY id;
DROP TABLE idempotency_log;
