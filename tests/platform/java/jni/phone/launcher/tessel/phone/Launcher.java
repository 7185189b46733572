package tessel.phone;

import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Paths;

/**
 * Plays the part of a phone's app process: the app's classes (with the SDK and the bridge's
 * jar) live in a class loader of their own, which the system class path cannot see, and
 * an app class loads the game's library. Exit status 0 when the game's check passed.
 */
public final class Launcher {
    private Launcher() {}

    public static void main(String[] args) throws Exception {
        URL[] jars = {Paths.get(args[0]).toUri().toURL(), Paths.get(args[1]).toUri().toURL()};
        try (URLClassLoader app = new URLClassLoader(jars, ClassLoader.getPlatformClassLoader())) {
            Method run = app.loadClass("tessel.phone.App").getMethod("run", String.class);
            String outcome = (String) run.invoke(null, args[2]);
            System.out.println(outcome);
            System.exit(outcome.equals("ok") ? 0 : 1);
        }
    }
}
