-- Expired sessions are deleted by time.
CREATE INDEX sessions_expiry ON sessions(expires_at);

-- Writes per account in the current second, shared by every server process.
CREATE TABLE write_budget (
    username CITEXT PRIMARY KEY,
    at_second BIGINT NOT NULL,
    writes    BIGINT NOT NULL
);

-- Failed sign-ins per account; too many in a window lock the account for a while.
CREATE TABLE sign_in_failures (
    username     CITEXT PRIMARY KEY,
    window_start BIGINT NOT NULL,
    failures     BIGINT NOT NULL,
    locked_until BIGINT NOT NULL DEFAULT 0
);
