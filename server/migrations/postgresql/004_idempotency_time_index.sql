-- Old keys are dropped by time.
CREATE INDEX idempotency_log_time ON idempotency_log(created_at);
