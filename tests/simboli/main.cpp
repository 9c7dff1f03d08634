// Links every library of the program whole into one executable: the linker
// then refuses any function or object that two libraries both define, which
// in the program would silently bind one caller to the other's code.
int main() {
    return 0;
}
