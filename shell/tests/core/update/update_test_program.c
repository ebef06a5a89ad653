/* A real program of another version (0.2.0, see CMakeLists.txt) for the update tests: what the
   updater reads from an unpacked package is an executable this machine runs, with its version note. */
int main(void) { return 0; }
