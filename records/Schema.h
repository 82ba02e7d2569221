#pragma once
// The store's schema as the forward steps that build it: a store at version N has run steps
// 1..N, each in a transaction of its own. A new step goes at the end; a shipped step is
// never changed, since stores made by it exist.

#include <QString>

#include <span>
#include <string_view>
#include <vector>

namespace records {

struct SchemaStep {
    int version; // the store's version once this step has run: 1, 2, ... in the table's order
    std::vector<std::string_view> statements;
};

std::span<const SchemaStep> schemaSteps();
int currentSchemaVersion();

// A step's statement for SQLite. The statements are SQL that SQLite and PostgreSQL both take
// but for "{id}", a key the database numbers itself, which each spells its own way.
QString sqliteStatement(std::string_view statement);
// The same for a database that spells that key `idColumn`.
QString statementFor(std::string_view statement, const char* idColumn);

} // namespace records
