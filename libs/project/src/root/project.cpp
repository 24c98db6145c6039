#include "ortle/project/root/project.hpp"

namespace ortle::project {

std::string write_project_json(const Project& project) { return json::write_pretty(project); }

base::Result<Project> read_project_json(std::string_view text) { return json::read_text<Project>(text); }

}  // namespace ortle::project
