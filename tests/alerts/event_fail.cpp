// An event command that fails.
int main()
{
    return 1;
}
