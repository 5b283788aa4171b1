-- Levels started: the seed the board is dealt from and the digest of the level file. A result
-- is taken only with an open attempt of its player, game type and level; each is used once.
CREATE TABLE level_attempts (
    id         TEXT PRIMARY KEY,            -- the token the game was given
    username   TEXT NOT NULL COLLATE NOCASE,
    game_type  INTEGER NOT NULL,            -- 0 campaign, 1 tournament
    tour_id    TEXT NOT NULL DEFAULT '',    -- the tournament; '' in the campaign
    level      INTEGER NOT NULL,
    digest     TEXT NOT NULL,               -- SHA-256 of the level file, lowercase hex
    seed       INTEGER NOT NULL,            -- 64 random bits, stored as a signed number
    started_ms INTEGER NOT NULL,
    state      INTEGER NOT NULL DEFAULT 0,  -- 0 open, 1 won, 2 lost
    ended_ms   INTEGER NOT NULL DEFAULT 0
);
-- One open attempt per player and game type: a new one ends the open one first.
CREATE UNIQUE INDEX level_attempts_open ON level_attempts(username, game_type) WHERE state = 0;
-- Attempts past their lifetime are deleted by age.
CREATE INDEX level_attempts_started ON level_attempts(started_ms);
