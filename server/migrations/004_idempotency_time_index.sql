-- Old keys are dropped by time; keys arrive in time order, so this index only grows at its end.
CREATE INDEX idempotency_log_time ON idempotency_log(created_at);
