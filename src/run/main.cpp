/* Program entry: arguments are ignored, every setting comes from config.txt. */
void mexo();

int main(int, char**)
{
    mexo();
    return 0;
}
