/* Baseline of the host start-up benchmark: the least a program can cost. */
int main(void)
{
    return 0;
}
