#include "app/startup.hpp"

int main() { return korvane::app::run_application(); }
