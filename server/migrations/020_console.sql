-- Operator console: operator accounts, their sessions and the audit log of what they did.
CREATE TABLE operators (
    id            INTEGER PRIMARY KEY,
    username      TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,          -- Argon2id string
    created_at    INTEGER NOT NULL
);

-- Only a hash of the session token is stored.
CREATE TABLE operator_sessions (
    token_hash TEXT PRIMARY KEY,
    operator   TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);

CREATE TABLE operator_audit (
    id         INTEGER PRIMARY KEY,
    operator   TEXT NOT NULL,
    action     TEXT NOT NULL,            -- "grant coins", "ban", "add tournament", ...
    target     TEXT NOT NULL,            -- the player or tournament acted on, or ''
    detail     TEXT NOT NULL,
    peer       TEXT NOT NULL,            -- the operator's address
    created_at INTEGER NOT NULL
);
CREATE INDEX operator_audit_time ON operator_audit(created_at);

-- The console shows when a player last signed in, and a player's ledger newest first.
ALTER TABLE users ADD COLUMN last_login_at INTEGER NOT NULL DEFAULT 0;
CREATE INDEX ledger_user_line ON ledger(username, id);
