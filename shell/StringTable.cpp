// Placeholder: the string table.
