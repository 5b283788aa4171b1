-- Accounts. User names are unique ignoring (ASCII) case.
CREATE TABLE users (
    id            INTEGER PRIMARY KEY,
    username      TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email         TEXT NOT NULL,
    password_hash TEXT NOT NULL,          -- Argon2id string; empty for bots, which cannot sign in
    created_at    INTEGER NOT NULL,       -- seconds since the epoch
    banned        INTEGER NOT NULL DEFAULT 0,
    is_bot        INTEGER NOT NULL DEFAULT 0
);

-- The player row as the game reads it, column order fixed.
CREATE TABLE playerData (
    username        TEXT PRIMARY KEY COLLATE NOCASE REFERENCES users(username),
    coin            INTEGER NOT NULL DEFAULT 0 CHECK (coin >= 0),
    progress        TEXT NOT NULL DEFAULT '',
    boost           TEXT NOT NULL DEFAULT '',
    lifes           INTEGER NOT NULL DEFAULT 5,
    lastChangedLife TEXT NOT NULL DEFAULT '',
    unlimitedTime   TEXT NOT NULL DEFAULT '',
    -- campaign ranking: highest level with stars and when it was first reached
    campaign_level      INTEGER NOT NULL DEFAULT 0,
    campaign_reached_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX playerData_campaign_rank ON playerData(campaign_level DESC, campaign_reached_at ASC);

-- Every coin move, with the balance it left behind.
CREATE TABLE ledger (
    id              INTEGER PRIMARY KEY,
    username        TEXT NOT NULL COLLATE NOCASE,
    change          INTEGER NOT NULL,
    description     TEXT NOT NULL,
    balance_after   INTEGER NOT NULL,
    created_at      INTEGER NOT NULL,
    idempotency_key TEXT
);
CREATE INDEX ledger_user ON ledger(username, description);

-- Replies of requests already answered, by idempotency key.
CREATE TABLE idempotency (
    scope      TEXT NOT NULL,
    key        TEXT NOT NULL,
    reply      TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (scope, key)
);

-- Sessions: only a hash of the token is stored.
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    username   TEXT NOT NULL COLLATE NOCASE,
    expires_at INTEGER NOT NULL
);

CREATE TABLE tournaments (
    id                 TEXT PRIMARY KEY,
    name               TEXT NOT NULL,
    start_at           INTEGER NOT NULL,
    end_at             INTEGER NOT NULL,
    available          INTEGER NOT NULL DEFAULT 1,
    winners            TEXT NOT NULL DEFAULT '',
    start_level        INTEGER NOT NULL,
    end_level          INTEGER NOT NULL,
    cost               INTEGER NOT NULL,
    min_campaign_level INTEGER NOT NULL,
    created_seq        INTEGER NOT NULL DEFAULT 0
);

-- A player's entry in a tournament: level 1 on entry, endLevel + 1 when finished.
CREATE TABLE tournament_entries (
    match_id   INTEGER PRIMARY KEY,
    tour_id    TEXT NOT NULL REFERENCES tournaments(id),
    username   TEXT NOT NULL COLLATE NOCASE,
    level      INTEGER NOT NULL,
    reached_at INTEGER NOT NULL,
    UNIQUE (tour_id, username)
);
CREATE INDEX tournament_entries_rank ON tournament_entries(tour_id, level DESC, reached_at ASC);

CREATE TABLE tournament_lives (
    username     TEXT PRIMARY KEY COLLATE NOCASE,
    lives        INTEGER NOT NULL,
    last_changed TEXT NOT NULL
);
