package tessel.test;

/** A class whose static initializer fails: looking it up is an error. */
public final class BrokenInit {
    static final int VALUE = Integer.parseInt("not a number");

    private BrokenInit() {}

    public static void run() {}
}
