/*
 * Hands the command line to run_application and exits with its result.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return korvane::app::run_application(argc, argv); }
