-- The verified play of each player's last campaign level and of their last level in each
-- tournament, to be watched again. Those of the top rows of the leaderboards are kept; the
-- others are deleted once they are a while old.
CREATE TABLE verified_runs (
    username    CITEXT NOT NULL,
    game_type   INTEGER NOT NULL,           -- 0 campaign, 1 tournament
    tour_id     TEXT NOT NULL DEFAULT '',
    level       BIGINT NOT NULL,
    seed        BIGINT NOT NULL,            -- the attempt's seed, stored as a signed number
    log         TEXT NOT NULL,              -- the play log as the game sent it
    score       BIGINT NOT NULL,
    stars       BIGINT NOT NULL,
    verified_at BIGINT NOT NULL,
    PRIMARY KEY (username, game_type, tour_id)
);
CREATE INDEX verified_runs_age ON verified_runs(game_type, verified_at);
