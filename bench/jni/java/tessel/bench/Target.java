package tessel.bench;

/** The Java end of the bridge benchmark's static call. */
public final class Target {
    private Target() {}

    public static boolean check(String text, int number) {
        return text.length() + number > 0;
    }
}
