-- Store purchases already credited, by the store's purchase id: a receipt credits once.
CREATE TABLE store_purchases (
    purchase_id TEXT PRIMARY KEY,
    username    TEXT NOT NULL,
    product     TEXT NOT NULL,
    credited_at INTEGER NOT NULL
);
