resource "quorvel_team_member" "grace" {
  email        = "grace@example.com"
  first_name   = "Grace"
  last_name    = "Hopper"
  role         = "writer"
  custom_roles = ["ops"]
}

# Custom roles only: "role" is still sent, empty.
resource "quorvel_team_member" "alan" {
  email        = "alan@example.com"
  custom_roles = ["auditor"]

  # Created after grace, so the emulator lists them in a fixed order.
  depends_on = [quorvel_team_member.grace]
}
