// Linked with every object of the interpreter's library and with the base's library, and nothing
// else: a call from the interpreter up into the layers above it fails this link.
int main()
{
    return 0;
}
