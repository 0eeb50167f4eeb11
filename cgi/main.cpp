// Placeholder: the CGI program's entry.
int main() { return 0; }
