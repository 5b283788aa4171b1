-- Only tournament entry fees are looked up in the ledger; the other lines need no index.
DROP INDEX ledger_user;
CREATE INDEX ledger_entry_fees ON ledger(username, description) WHERE description LIKE 'Tournament\_%';
