package tessel.phone;

/** The SDK as the app ships it: found only through the app's class loader. */
public final class Sdk {
    public interface Listener {
        void onText(String text);
    }

    private Sdk() {}

    public static boolean ask(String text, int number, Listener listener) {
        listener.onText(text + number + " on " + Thread.currentThread().getName());
        return true;
    }
}
