#include "shell/facility.hpp"

namespace shell {

Status Facility::initialize(const AppHandle&) { return {}; }
void Facility::on_window_created(const AppHandle&, const Window&) {}
void Facility::on_window_event(const AppHandle&, const Window&, const WindowEvent&) {}
void Facility::on_exit(const AppHandle&) {}
std::vector<std::string> Facility::page_scripts() const { return {}; }

}  // namespace shell
