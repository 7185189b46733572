package tessel.phone;

/** The app's class that loads the game's library and asks the game to use the SDK. */
public final class App {
    private App() {}

    public static String run(String library) {
        System.load(library);
        return check();
    }

    /** The game's native check: "ok", or what went wrong. */
    private static native String check();
}
