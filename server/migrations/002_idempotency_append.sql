-- Idempotency keys are looked up in the writer's memory; on disk they are only appended, so a
-- commit writes a page or two for them instead of one index page per key.
CREATE TABLE idempotency_log (
    id         INTEGER PRIMARY KEY,
    scope      TEXT NOT NULL,
    key        TEXT NOT NULL,
    reply      TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
INSERT INTO idempotency_log(scope, key, reply, created_at)
    SELECT scope, key, reply, created_at FROM idempotency ORDER BY created_at;
DROP TABLE idempotency;
