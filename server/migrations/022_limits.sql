-- Expired sessions are deleted by time.
CREATE INDEX sessions_expiry ON sessions(expires_at);

-- Writes per account in the current second, shared by every server process.
CREATE TABLE write_budget (
    username TEXT PRIMARY KEY COLLATE NOCASE,
    at_second INTEGER NOT NULL,
    writes    INTEGER NOT NULL
);

-- Failed sign-ins per account; too many in a window lock the account for a while.
CREATE TABLE sign_in_failures (
    username     TEXT PRIMARY KEY COLLATE NOCASE,
    window_start INTEGER NOT NULL,
    failures     INTEGER NOT NULL,
    locked_until INTEGER NOT NULL DEFAULT 0
);
