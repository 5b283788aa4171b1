-- The daily challenge: one campaign level and one seed a day (UTC) for everyone. A day's row is
-- written when the day is first asked for, or ahead of it by an operator choosing its level.
CREATE TABLE daily_challenges (
    day    TEXT PRIMARY KEY,           -- 'YYYY-MM-DD', UTC
    level  BIGINT NOT NULL,
    seed   BIGINT NOT NULL,           -- 64 random bits, stored as a signed number
    set_by TEXT NOT NULL DEFAULT '',   -- the operator who chose the level; '' when picked by date
    set_at BIGINT NOT NULL
);
-- One verified score per player and day: the day's leaderboard, ranked by score.
CREATE TABLE daily_scores (
    day      TEXT NOT NULL,
    username CITEXT NOT NULL,
    score    BIGINT NOT NULL,
    at_ms    BIGINT NOT NULL,
    PRIMARY KEY (day, username)
);
CREATE INDEX daily_scores_rank ON daily_scores(day, score DESC, at_ms);
