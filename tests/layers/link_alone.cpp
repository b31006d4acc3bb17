/* Linked with every object of one layer and of the layers before it, and
 * nothing else: the build fails when such an object needs a later layer. */
int main() { return 0; }
