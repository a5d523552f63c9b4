#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace nimbrel::test {

// The processes whose parent is `parent`, by their command name (the kernel keeps its first
// 15 characters); gone and zombie ones are left out, as a zombie has ended.
std::vector<pid_t> LivingChildren(pid_t parent, std::string_view name);

// The living processes started as `program` (their first argument), whoever their parent
// is now: those of a program that has ended belong to another parent.
int ProcessesStartedAs(const std::string& program);

} // namespace nimbrel::test
