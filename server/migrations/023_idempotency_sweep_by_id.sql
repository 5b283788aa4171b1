-- Keys are swept in the order they were added (id), which is the order of their times, so the
-- index on the time is not needed: one index fewer to write for every key.
DROP INDEX idempotency_keys_time;
