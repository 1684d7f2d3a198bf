#pragma once

namespace velvena {

class Database;

// Adds the client group "Клиенты" that a database without groups starts with.
bool AddDefaultGroup(Database &db);

} // namespace velvena
